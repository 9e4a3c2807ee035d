import type { ReactNode } from 'react';

export type ProviderOption<P extends string> = { key: P; label: string; hasKey: boolean; title?: string; badge?: ReactNode };

// The provider choice every AI panel starts with; a provider without a stored key says so.
export function ProviderButtons<P extends string>({
  options,
  selected,
  onSelect,
  disabled,
  label = 'Provider',
}: {
  options: ProviderOption<P>[];
  selected: P;
  onSelect: (key: P) => void;
  disabled: boolean;
  label?: string;
}) {
  return (
    <div className="segmented" role="group" aria-label={label}>
      {options.map((o) => (
        <button
          key={o.key}
          type="button"
          title={o.title}
          className={o.key === selected ? 'segmented__item segmented__item--on' : 'segmented__item'}
          aria-pressed={o.key === selected}
          disabled={disabled}
          onClick={() => onSelect(o.key)}
        >
          {o.label}
          {o.badge}
          {!o.hasKey && <span className="badge badge--muted">No key</span>}
        </button>
      ))}
    </div>
  );
}

export function KeyMissing({ text, onSetKey }: { text: string; onSetKey?: () => void }) {
  return (
    <div className="key-missing">
      <p>{text}</p>
      {onSetKey && (
        <button type="button" className="button" onClick={onSetKey}>
          Set API Key
        </button>
      )}
    </div>
  );
}

// The bar, the status beside it and Cancel: what is running and how to stop it.
export function Running({ status, onCancel, children }: { status: string | null; onCancel: () => void; children: ReactNode }) {
  return (
    <div className="running">
      {children}
      <div className="running__line">
        <span className="running__status" role="status">
          {status ?? ''}
        </span>
        <button type="button" className="button" onClick={onCancel}>
          Cancel
        </button>
      </div>
    </div>
  );
}
