import { Film, Image as ImageIcon, Music } from 'lucide-react';
import { DropZone } from '../../components/DropZone';
import type { MediaKind } from '../../lib/dropKind';
import { acceptOf, chooserFilter, fileName } from '../../lib/media';
import { VideoService } from '../../services/video';
import { CaptionField } from './CaptionField';
import type { Field } from './definitions';
import type { TemplateStudio } from './useTemplateStudio';

const ACCEPT = { image: acceptOf('templates', 'image'), video: acceptOf('templates', 'video'), audio: acceptOf('templates', 'audio') };
const ICONS = { image: ImageIcon, video: Film, audio: Music };

const capitalised = (option: string) => option.charAt(0).toUpperCase() + option.slice(1);

// One row per field of the selected template, in the definition's order.
export function SettingsForm({ studio }: { studio: TemplateStudio }) {
  const { template } = studio;
  return (
    <div className="template-form">
      {template.fields.map((field) => (
        <FieldRow key={`${template.id}-${field.key}`} field={field} studio={studio} />
      ))}
    </div>
  );
}

function FieldRow({ field, studio }: { field: Field; studio: TemplateStudio }) {
  const { values, assets } = studio.state;
  const value = values[field.key];
  const label = field.label;
  const id = `template-field-${studio.template.id}-${field.key}`;

  switch (field.kind) {
    case 'file': {
      const path = assets[field.key];
      return (
        <div className="field">
          <span className="field__label">{label}</span>
          <FileZone
            label={label}
            dropId={`template-${studio.template.id}-${field.key}`}
            media={field.media}
            path={path}
            onChoose={(p) => studio.setFile(field.key, p)}
            onClear={() => studio.setFile(field.key, null)}
          />
        </div>
      );
    }
    case 'files': {
      const entries = Array.isArray(value) ? (value as string[]) : [];
      return (
        <div className="field">
          <span className="field__label">
            {label} ({entries.length})
          </span>
          {entries.map((entry, n) => (
            <FileZone
              // An entry's zone follows its position, so removing one re-labels the rest.
              key={`${n}-${entry}`}
              label={`${label} ${n + 1}`}
              dropId={`template-${studio.template.id}-${field.key}-${n}`}
              media={field.media}
              path={assets[`${field.key}.${n}`]}
              onChoose={(p) => studio.setEntry(field.key, n, p)}
              onClear={() => studio.removeEntry(field.key, n)}
            />
          ))}
          <button type="button" className="button button--small" onClick={() => studio.addEntry(field.key)}>
            + Add {field.media}
          </button>
        </div>
      );
    }
    case 'colour': {
      const text = typeof value === 'string' ? value : '';
      const fallback = String(studio.template.initial[field.key] ?? '#000000');
      const picked = text.startsWith('#') ? text.slice(0, 7) : fallback;
      return (
        <div className="field">
          <label className="field__label" htmlFor={id}>
            {label}
          </label>
          <div className="colour-field">
            <input type="color" aria-label={`${label} picker`} value={/^#[0-9a-fA-F]{6}$/.test(picked) ? picked.toLowerCase() : fallback} onChange={(e) => studio.setValue(field.key, e.target.value)} />
            <input id={id} className="text-input mono" type="text" value={text} onChange={(e) => studio.setValue(field.key, e.target.value)} />
          </div>
        </div>
      );
    }
    case 'choice':
      return (
        <div className="field">
          <span className="field__label" id={id}>
            {label}
          </span>
          <div className="choice-row" role="group" aria-labelledby={id}>
            {field.options.map((option) => (
              <button
                key={option}
                type="button"
                className={value === option ? 'choice choice--active' : 'choice'}
                aria-pressed={value === option}
                onClick={() => studio.setValue(field.key, option)}
              >
                {capitalised(option)}
              </button>
            ))}
          </div>
        </div>
      );
    case 'number': {
      const number = typeof value === 'number' ? value : field.min;
      return (
        <div className="field">
          <label className="field__label" htmlFor={id}>
            {label} <span className="mono field__value">{number}</span>
          </label>
          <input id={id} type="range" min={field.min} max={field.max} step={field.step} value={number} onChange={(e) => studio.setValue(field.key, Number(e.target.value))} />
        </div>
      );
    }
    case 'switch': {
      const on = value === undefined && field.fallback ? field.fallback(values) : value === true;
      return (
        <div className="field field--inline">
          <span className="field__label" id={id}>
            {label}
          </span>
          <button
            type="button"
            role="switch"
            aria-checked={on}
            aria-labelledby={id}
            className={on ? 'switch switch--on' : 'switch'}
            onClick={() => studio.setValue(field.key, !on)}
          >
            <span className="switch__knob" />
          </button>
        </div>
      );
    }
    case 'text': {
      if (field.transcribe) return <CaptionField field={field} studio={studio} />;
      const text = typeof value === 'string' ? value : '';
      return (
        <div className="field">
          <label className="field__label" htmlFor={id}>
            {label}
          </label>
          {field.multiline ? (
            <textarea id={id} className="text-input" rows={3} value={text} onChange={(e) => studio.setValue(field.key, e.target.value)} />
          ) : (
            <input id={id} className="text-input" type="text" value={text} onChange={(e) => studio.setValue(field.key, e.target.value)} />
          )}
          {field.hint && <p className="field__hint">{field.hint}</p>}
        </div>
      );
    }
  }
}

type ZoneProps = { label: string; dropId: string; media: MediaKind; path: string | undefined; onChoose: (path: string) => void; onClear: () => void };

function FileZone({ label, dropId, media, path, onChoose, onClear }: ZoneProps) {
  const Icon = ICONS[media];
  const accept = ACCEPT[media];
  return (
    <DropZone
      compact
      label={label}
      dropId={dropId}
      accept={accept}
      file={path ? { path, name: fileName(path) } : null}
      onBrowse={() => VideoService.PickFile(`Select ${label}`, chooserFilter(label, accept))}
      onChoose={(p) => onChoose(p)}
      onClear={onClear}
      icon={<Icon size={18} />}
    />
  );
}
