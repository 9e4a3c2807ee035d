import { motion } from 'motion/react';
import type { Version } from '../workspaces/shared/versions';

type Props = { versions: Version[]; activeId: string; onSelect: (version: Version) => void };

export function VersionStrip({ versions, activeId, onSelect }: Props) {
  if (versions.length < 2) return null;
  return (
    <div className="versions">
      <span className="versions__title">History</span>
      <div className="versions__list" role="listbox" aria-label="History">
        {versions.map((version, index) => {
          const label = index === 0 ? 'Original' : `v${index}`;
          const active = version.id === activeId;
          return (
            <motion.button
              key={version.id}
              type="button"
              role="option"
              aria-selected={active}
              className={active ? 'version version--active' : 'version'}
              title={version.prompt || label}
              initial={{ opacity: 0, scale: 0.9 }}
              animate={{ opacity: 1, scale: 1 }}
              transition={{ duration: 0.18 }}
              onClick={() => onSelect(version)}
            >
              {version.preview ? (
                <img src={version.preview} alt="" draggable={false} />
              ) : (
                <span className="version__placeholder">{index === 0 ? '0' : `v${index}`}</span>
              )}
              <span className="version__label">{label}</span>
              {version.prompt && <span className="version__prompt">{version.prompt}</span>}
            </motion.button>
          );
        })}
      </div>
    </div>
  );
}
