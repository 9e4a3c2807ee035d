import { Volume1, Volume2, VolumeX } from 'lucide-react';

export function VolumeSlider({ volume, onChange }: { volume: number; onChange: (factor: number) => void }) {
  const percent = Math.round(volume * 100);
  const Icon = percent === 0 ? VolumeX : percent < 100 ? Volume1 : Volume2;
  return (
    <label className="field">
      <span className="field__label">Volume</span>
      <span className="volume">
        <Icon size={16} aria-hidden className="volume__icon" />
        <input
          type="range"
          min={0}
          max={200}
          step={5}
          value={percent}
          aria-label="Volume"
          onChange={(event) => onChange(Number(event.target.value) / 100)}
        />
        <span className="volume__value mono">{percent}%</span>
      </span>
    </label>
  );
}
