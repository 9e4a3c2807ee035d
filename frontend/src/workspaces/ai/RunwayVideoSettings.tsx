import { SelectField } from '../../components/SelectField';
import { credits, runwayMaxDuration, runwayVideoCost } from '../../lib/aiRules';
import type { RunwayModel } from '../../services/runway';
import { DurationSlider } from './DurationSlider';
import { SeedInput } from './SeedInput';
import type { RunwayVideoForm } from './useRunwayVideoForm';

type Props = { form: RunwayVideoForm; models: RunwayModel[]; balance: number | null; busy: boolean };

export function RunwayVideoSettings({ form, models, balance, busy }: Props) {
  return (
    <div className="ai-settings">
      <SelectField
        label="Model"
        value={form.model}
        options={models.map((m) => ({ value: m.id, label: `${m.name} (${m.creditsPerSec} credits/s)` }))}
        onChange={form.setModel}
        disabled={busy}
      />
      <SelectField label="Aspect Ratio" value={form.size} options={form.sizes.map((s) => ({ value: s.size, label: s.label }))} onChange={form.setSize} disabled={busy} />
      <DurationSlider label="Duration:" value={form.duration} min={2} max={runwayMaxDuration(form.chosen)} onChange={form.setDuration} busy={busy} />
      <SeedInput seed={form.seed} setSeed={form.setSeed} disabled={busy} />
      <p className="ai-cost">
        {balance !== null && (
          <>
            Balance: <strong>{credits(balance)}</strong> credits{' '}
          </>
        )}
        {form.chosen && (
          <>
            Estimated cost: <strong>{runwayVideoCost(form.chosen, form.duration)}</strong> credits
          </>
        )}
      </p>
    </div>
  );
}
