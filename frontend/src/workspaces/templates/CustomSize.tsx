import { CUSTOM_LIMITS, customSizeProblem } from './definitions';
import type { TemplateStudio } from './useTemplateStudio';

// The greatest common divisor, for showing a size's shape as small whole numbers.
const gcd = (a: number, b: number): number => (b === 0 ? a : gcd(b, a % b));

function aspectOf(width: number, height: number) {
  if (!(width > 0 && height > 0) || !Number.isInteger(width) || !Number.isInteger(height)) return '';
  const d = gcd(width, height);
  return `${width / d}:${height / d}`;
}

// Width and height of the user's own: the renderer's limits said beside them, the shape
// shown as a hint, a size it would refuse said before anything is rendered.
export function CustomSize({ studio }: { studio: TemplateStudio }) {
  const { width, height } = studio.state.custom;
  const problem = customSizeProblem(studio.state.custom);
  const input = (label: 'Width' | 'Height', value: number, set: (n: number) => void) => (
    <label className="tpl-custom__field">
      <span>{label}</span>
      <input
        className="text-input mono"
        type="number"
        aria-label={`${label} in pixels`}
        min={CUSTOM_LIMITS.min}
        max={CUSTOM_LIMITS.max}
        step={2}
        value={Number.isFinite(value) ? value : ''}
        onChange={(e) => set(e.target.valueAsNumber)}
      />
    </label>
  );
  return (
    <div className="tpl-custom" role="group" aria-label="Custom size">
      {input('Width', width, (n) => studio.setCustom({ width: n }))}
      <span aria-hidden>x</span>
      {input('Height', height, (n) => studio.setCustom({ height: n }))}
      <p className={problem ? 'tpl-note tpl-note--error' : 'tpl-note'} role={problem ? 'alert' : undefined}>
        {problem ?? `Shape ${aspectOf(width, height)}; even numbers from ${CUSTOM_LIMITS.min} to ${CUSTOM_LIMITS.max}.`}
      </p>
    </div>
  );
}
