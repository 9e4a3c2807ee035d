import { createContext, useContext, useMemo, useState, type ReactNode } from 'react';
import type { OpenedFiles } from '../services/launch';
import type { TabKey } from './tabs';

export type Pending = { path: string; prompt: string };
// A sound for the workspace of `tab` to load as its track.
export type PendingSound = { tab: TabKey; path: string };

type Handoff = {
  pendingImage: Pending | null;
  pendingVideo: Pending | null;
  // The AI studio hands a result to a workspace and switches to it.
  sendToImageAudio: (pending: Pending) => void;
  sendToReplaceAudio: (pending: Pending) => void;
  consumeImage: () => void;
  consumeVideo: () => void;
  pendingSound: PendingSound | null;
  consumeSound: () => void;
  // The files the program was started with: the image into Image + Audio, the video into
  // Replace Audio, the sound beside the image (or the video when there is no image).
  openLaunched: (files: OpenedFiles) => void;
};

const HandoffContext = createContext<Handoff | null>(null);

export function HandoffProvider({ select, children }: { select: (tab: TabKey) => void; children: ReactNode }) {
  const [pendingImage, setPendingImage] = useState<Pending | null>(null);
  const [pendingVideo, setPendingVideo] = useState<Pending | null>(null);
  const [pendingSound, setPendingSound] = useState<PendingSound | null>(null);
  // The actions keep their identity while hand-offs come and go, so a component can act on
  // one from an effect that runs once.
  const actions = useMemo(
    () => ({
      sendToImageAudio: (pending: Pending) => {
        setPendingImage(pending);
        select('image-audio');
      },
      sendToReplaceAudio: (pending: Pending) => {
        setPendingVideo(pending);
        select('replace-audio');
      },
      consumeImage: () => setPendingImage(null),
      consumeVideo: () => setPendingVideo(null),
      consumeSound: () => setPendingSound(null),
      openLaunched: ({ image, audio, video }: OpenedFiles) => {
        const first: TabKey = image || !video ? 'image-audio' : 'replace-audio';
        if (image) setPendingImage({ path: image, prompt: '' });
        if (video) setPendingVideo({ path: video, prompt: '' });
        if (audio) setPendingSound({ tab: first, path: audio });
        if (image || audio || video) select(first);
      },
    }),
    [select],
  );
  const value = useMemo<Handoff>(() => ({ pendingImage, pendingVideo, pendingSound, ...actions }), [pendingImage, pendingVideo, pendingSound, actions]);
  return <HandoffContext.Provider value={value}>{children}</HandoffContext.Provider>;
}

export function useHandoff(): Handoff {
  const value = useContext(HandoffContext);
  if (!value) throw new Error('useHandoff outside HandoffProvider');
  return value;
}
