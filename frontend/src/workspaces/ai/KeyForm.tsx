import { useId, useState } from 'react';
import { PreferencesService } from '../../services/preferences';
import { errorText } from '../../lib/aiRules';
import type { Keys } from './useStudio';
import { studioGeneration } from './studioStore';

type Props = { keys: Keys; onSaved: (keys: Partial<Keys>) => void; onClose: () => void; error: string | null };

// The two keys go to the secret store and never come back: a stored key shows only as
// "(key saved)", and the inputs are cleared once it is saved.
export function KeyForm({ keys, onSaved, onClose, error }: Props) {
  const [google, setGoogle] = useState('');
  const [runway, setRunway] = useState('');
  const [saving, setSaving] = useState(false);
  const anyStored = !!keys.google || !!keys.runway;

  const save = async () => {
    setSaving(true);
    try {
      if (google.trim()) {
        await PreferencesService.SetAPIKey(google.trim());
        onSaved({ google: true });
      }
      if (runway.trim()) {
        await PreferencesService.SetRunwayAPIKey(runway.trim());
        onSaved({ runway: true });
      }
      setGoogle('');
      setRunway('');
      studioGeneration.setError(null);
      onClose();
    } catch (failure) {
      studioGeneration.setError(errorText(failure, 'Failed to save API key'));
    } finally {
      setSaving(false);
    }
  };

  return (
    <form
      className="key-form"
      aria-label="API Keys"
      onSubmit={(event) => {
        event.preventDefault();
        void save();
      }}
    >
      <h2>API Keys</h2>
      <p className="key-form__notice">
        Google or Runway receives the selected key, your prompts, and media you choose for processing. Provider terms and retention policies
        apply. Local editing does not upload media.
      </p>
      <KeyInput label="Google API Key" value={google} onChange={setGoogle} saved={!!keys.google} hint="AIza..." />
      <KeyInput label="Runway API Key" value={runway} onChange={setRunway} saved={!!keys.runway} hint="key_..." />
      {error && (
        <p className="ai-error" role="alert">
          {error}
        </p>
      )}
      <div className="key-form__actions">
        {anyStored && (
          <button
            type="button"
            className="button"
            onClick={() => {
              setGoogle('');
              setRunway('');
              onClose();
            }}
          >
            Cancel
          </button>
        )}
        <button type="submit" className="button button--primary" disabled={saving || (!google.trim() && !runway.trim())}>
          Save Keys
        </button>
      </div>
    </form>
  );
}

function KeyInput({ label, value, onChange, saved, hint }: { label: string; value: string; onChange: (v: string) => void; saved: boolean; hint: string }) {
  const [shown, setShown] = useState(false);
  const id = useId();
  return (
    <section className="key-form__section" aria-label={label}>
      <label className="field__label" htmlFor={id}>
        {label}
      </label>
      <div className="key-form__row">
        <input
          id={id}
          type={shown ? 'text' : 'password'}
          autoComplete="off"
          spellCheck={false}
          value={value}
          placeholder={saved ? '(key saved)' : hint}
          onChange={(event) => onChange(event.target.value)}
        />
        <button type="button" className="button" aria-label={`${shown ? 'Hide' : 'Show'} ${label}`} onClick={() => setShown(!shown)}>
          {shown ? 'Hide' : 'Show'}
        </button>
      </div>
      {saved && !value.trim() && <p className="key-form__note">Key already saved. Leave blank to keep it.</p>}
    </section>
  );
}
