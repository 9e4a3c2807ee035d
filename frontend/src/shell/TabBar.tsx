import { useRef } from 'react';
import { motion } from 'motion/react';
import { TABS, type TabKey } from './tabs';

type Props = { selected: TabKey; onSelect: (tab: TabKey) => void; disabled: (tab: TabKey) => boolean };

export function TabBar({ selected, onSelect, disabled }: Props) {
  const buttons = useRef<(HTMLButtonElement | null)[]>([]);

  const go = (next: number) => {
    buttons.current[next]?.focus();
    onSelect(TABS[next].key);
  };

  // Arrow keys walk the enabled tabs, Home and End jump to the first and last enabled one,
  // as in a native tab strip.
  const onKeyDown = (event: React.KeyboardEvent, index: number) => {
    const enabled = TABS.map((tab, i) => (disabled(tab.key) ? -1 : i)).filter((i) => i >= 0);
    if (event.key === 'Home' || event.key === 'End') {
      event.preventDefault();
      if (enabled.length > 0) go(event.key === 'Home' ? enabled[0] : enabled[enabled.length - 1]);
      return;
    }
    const step = event.key === 'ArrowRight' ? 1 : event.key === 'ArrowLeft' ? -1 : 0;
    if (!step) return;
    event.preventDefault();
    for (let i = 1; i < TABS.length; i++) {
      const next = (index + step * i + TABS.length) % TABS.length;
      if (!disabled(TABS[next].key)) return go(next);
    }
  };

  return (
    <nav className="tabs" role="tablist" aria-label="Workspaces">
      {TABS.map((tab, index) => {
        const active = tab.key === selected;
        return (
          <button
            key={tab.key}
            ref={(el) => {
              buttons.current[index] = el;
            }}
            type="button"
            role="tab"
            id={`tab-${tab.key}`}
            aria-selected={active}
            aria-controls={`workspace-${tab.key}`}
            tabIndex={active ? 0 : -1}
            className={active ? 'tabs__tab tabs__tab--active' : 'tabs__tab'}
            disabled={disabled(tab.key)}
            onClick={() => onSelect(tab.key)}
            onKeyDown={(event) => onKeyDown(event, index)}
          >
            {active && (
              <motion.span
                layoutId="tab-highlight"
                className="tabs__highlight"
                transition={{ duration: 0.3, ease: 'easeInOut' }}
              />
            )}
            <span className="tabs__label">{tab.label}</span>
          </button>
        );
      })}
    </nav>
  );
}
