import { useState, type ReactNode } from 'react';
import { AnimatePresence, motion } from 'motion/react';
import { Loader2, Upload } from 'lucide-react';
import { useFocusAfterLoad } from './useFocusAfterLoad';
import { useWorkspaceDrop, type DropRouter } from './useWorkspaceDrop';

// `busy`: one of the workspace's files is still being read.
type Props = { dropId: string; overlayText: string; route: DropRouter; children: ReactNode; label: string; busy: boolean };

// The whole workspace takes drops; its zones, being nearer drop targets, win over it.
export function WorkspaceArea({ dropId, overlayText, route, children, label, busy }: Props) {
  const drop = useWorkspaceDrop(dropId, route);
  const [area, setArea] = useState<HTMLElement | null>(null);
  useFocusAfterLoad(area, busy);
  return (
    <section ref={setArea} className="workspace" aria-label={label} data-file-drop-target data-native-drop-id={dropId} {...drop.handlers}>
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
