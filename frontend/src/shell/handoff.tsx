import { createContext, useContext, useMemo, useState, type ReactNode } from 'react';
import type { TabKey } from './tabs';

export type Pending = { path: string; prompt: string };

type Handoff = {
  pendingImage: Pending | null;
  pendingVideo: Pending | null;
  // The AI studio hands a result to a workspace and switches to it.
  useInImageAudio: (pending: Pending) => void;
  useInReplaceAudio: (pending: Pending) => void;
  consumeImage: () => void;
  consumeVideo: () => void;
};

const HandoffContext = createContext<Handoff | null>(null);

export function HandoffProvider({ select, children }: { select: (tab: TabKey) => void; children: ReactNode }) {
  const [pendingImage, setPendingImage] = useState<Pending | null>(null);
  const [pendingVideo, setPendingVideo] = useState<Pending | null>(null);
  const value = useMemo<Handoff>(
    () => ({
      pendingImage,
      pendingVideo,
      useInImageAudio: (pending) => {
        setPendingImage(pending);
        select('image-to-video');
      },
      useInReplaceAudio: (pending) => {
        setPendingVideo(pending);
        select('replace-audio');
      },
      consumeImage: () => setPendingImage(null),
      consumeVideo: () => setPendingVideo(null),
    }),
    [pendingImage, pendingVideo, select],
  );
  return <HandoffContext.Provider value={value}>{children}</HandoffContext.Provider>;
}

export function useHandoff(): Handoff {
  const value = useContext(HandoffContext);
  if (!value) throw new Error('useHandoff outside HandoffProvider');
  return value;
}
