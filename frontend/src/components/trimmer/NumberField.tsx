import { useState } from 'react';
import { parseTyped, roundTenth } from '../../lib/trimmer';

type Props = { label: string; value: number; onCommit: (value: number) => void };

// A seconds field in 0.1 steps. What the user types stays as typed until Enter or leaving
// the field commits it, so clamping never fights half-typed numbers.
export function NumberField({ label, value, onCommit }: Props) {
  const [draft, setDraft] = useState<string | null>(null);
  const commit = (text: string) => {
    setDraft(null);
    onCommit(parseTyped(text));
  };
  return (
    <label className="number-field">
      <span>{label}</span>
      <input
        type="number"
        inputMode="decimal"
        step={0.1}
        aria-label={label}
        className="mono"
        value={draft ?? value.toFixed(1)}
        onChange={(event) => setDraft(event.target.value)}
        onBlur={(event) => draft !== null && commit(event.target.value)}
        onKeyDown={(event) => {
          if (event.key === 'Enter') commit(event.currentTarget.value);
          if (event.key === 'ArrowUp' || event.key === 'ArrowDown') {
            event.preventDefault();
            setDraft(null);
            onCommit(roundTenth(value + (event.key === 'ArrowUp' ? 0.1 : -0.1)));
          }
        }}
      />
    </label>
  );
}
