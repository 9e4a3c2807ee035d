import type { ReactNode } from 'react';
import { AnimatePresence, motion } from 'motion/react';
import { Loader2, Upload } from 'lucide-react';
import { useWorkspaceDrop, type DropRouter } from './useWorkspaceDrop';

type Props = { dropId: string; overlayText: string; route: DropRouter; children: ReactNode; label: string };

// The whole workspace takes drops; its zones, being nearer drop targets, win over it.
export function WorkspaceArea({ dropId, overlayText, route, children, label }: Props) {
  const drop = useWorkspaceDrop(dropId, route);
  return (
    <section className="workspace" aria-label={label} data-file-drop-target data-native-drop-id={dropId} {...drop.handlers}>
      {children}
      <AnimatePresence>
        {(drop.over || drop.loading !== null) && (
          <motion.div
            className="workspace__overlay"
            initial={{ opacity: 0 }}
            animate={{ opacity: 1 }}
            exit={{ opacity: 0 }}
            transition={{ duration: 0.18 }}
          >
            {drop.loading !== null ? (
              <>
                <Loader2 className="spin" size={28} aria-hidden />
                <span>Loading {drop.loading}</span>
              </>
            ) : (
              <>
                <Upload size={28} aria-hidden />
                <span>{overlayText}</span>
              </>
            )}
          </motion.div>
        )}
      </AnimatePresence>
    </section>
  );
}
