import { useId, useState } from 'react';

type Props = {
  value: string;
  onChange: (value: string) => void;
  placeholder?: string;
  maxLength?: number;
  disabled?: boolean;
  label?: string;
  // With these the box offers a second area for what to avoid.
  negative?: { value: string; onChange: (value: string) => void };
};

export function PromptBox({ value, onChange, placeholder = 'Describe what you want to generate...', maxLength = 2000, disabled = false, label, negative }: Props) {
  const [negativeOpen, setNegativeOpen] = useState(false);
  const id = useId();
  return (
    <div className="prompt-box">
      <textarea
        id={id}
        className="prompt-box__text"
        rows={3}
        value={value}
        placeholder={placeholder}
        maxLength={maxLength}
        disabled={disabled}
        aria-label={label ?? placeholder}
        onChange={(event) => onChange(event.target.value.slice(0, maxLength))}
      />
      <div className="prompt-box__footer">
        {negative && (
          <button
            type="button"
            className={negativeOpen ? 'link-button link-button--on' : 'link-button'}
            aria-expanded={negativeOpen}
            disabled={disabled}
            onClick={() => setNegativeOpen(!negativeOpen)}
          >
            Negative prompt
          </button>
        )}
        <span className="prompt-box__count mono" aria-label="Prompt length">
          {value.length}/{maxLength}
        </span>
      </div>
      {negative && negativeOpen && (
        <textarea
          className="prompt-box__text prompt-box__text--negative"
          rows={2}
          value={negative.value}
          placeholder="Things to avoid in the generation..."
          aria-label="Negative prompt"
          disabled={disabled}
          onChange={(event) => negative.onChange(event.target.value)}
        />
      )}
    </div>
  );
}
