import type { Quality } from '../services/video';

const CHOICES: { value: Quality; label: string }[] = [
  { value: 'high', label: 'High (CRF 18, slow)' },
  { value: 'medium', label: 'Medium (CRF 23)' },
  { value: 'fast', label: 'Fast (CRF 28)' },
];

export function QualitySelect({ quality, onChange }: { quality: Quality; onChange: (quality: Quality) => void }) {
  return (
    <label className="field">
      <span className="field__label">Quality</span>
      <select value={quality} onChange={(event) => onChange(event.target.value as Quality)}>
        {CHOICES.map((choice) => (
          <option key={choice.value} value={choice.value}>
            {choice.label}
          </option>
        ))}
      </select>
    </label>
  );
}
