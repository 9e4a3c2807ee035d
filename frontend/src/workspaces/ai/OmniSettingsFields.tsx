import { SelectField } from '../../components/SelectField';
import { DurationSlider } from './DurationSlider';
import type { OmniForm } from './useOmniForm';

export function OmniSettingsFields({ form, busy }: { form: OmniForm; busy: boolean }) {
  const { avatarConfigured } = form;
  return (
    <div className="ai-settings">
      <SelectField label="Aspect Ratio" value={form.aspect} options={['9:16', '16:9', '1:1']} onChange={form.setAspect} disabled={busy} />
      <DurationSlider label="Duration:" value={form.duration} min={1} max={10} onChange={form.setDuration} busy={busy} />
      <label className="field">
        <span className="field__label">Negative prompt (optional)</span>
        <input type="text" value={form.negative} placeholder="Things to avoid..." disabled={busy} onChange={(e) => form.setNegative(e.target.value)} />
      </label>
      <label className="checkbox" title={avatarConfigured ? 'Use your configured digital avatar' : 'Configure an avatar reference in Preferences to enable this'}>
        <input type="checkbox" checked={form.useAvatar} disabled={!avatarConfigured || busy} onChange={(e) => form.setUseAvatar(e.target.checked)} />
        Use my AI avatar {!avatarConfigured && <span className="field__hint">(not configured)</span>}
      </label>
    </div>
  );
}
