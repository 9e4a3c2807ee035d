type Props = { label: string; value: number; min: number; max: number; onChange: (seconds: number) => void; busy: boolean };

export function DurationSlider({ label, value, min, max, onChange, busy }: Props) {
  return (
    <label className="field">
      <span className="field__label">
        {label} <span className="mono">{value}s</span>
      </span>
      <input type="range" min={min} max={max} step={1} value={value} disabled={busy} aria-label={label.replace(':', '')} onChange={(e) => onChange(Number(e.target.value))} />
    </label>
  );
}
