import { SelectField } from '../../components/SelectField';
import type { VeoForm } from './useVeoForm';

export function VeoSettings({ form, busy }: { form: VeoForm; busy: boolean }) {
  return (
    <div className="ai-settings">
      <SelectField label="Aspect Ratio" value={form.aspect} options={['16:9', '9:16']} onChange={form.setAspect} disabled={busy} />
      <div className="field">
        <span className="field__label">Duration</span>
        <div className="segmented" role="group" aria-label="Duration">
          {form.durations.map((d) => (
            <button
              key={d}
              type="button"
              className={d === form.duration ? 'segmented__item segmented__item--on' : 'segmented__item'}
              aria-pressed={d === form.duration}
              disabled={busy}
              onClick={() => form.setDuration(d)}
            >
              {d}s
            </button>
          ))}
        </div>
      </div>
      <SelectField label="Model" value={form.model} options={form.models.map((m) => ({ value: m.id, label: m.name }))} onChange={form.setModel} disabled={busy} />
    </div>
  );
}
