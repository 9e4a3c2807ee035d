import { useEffect, useEffectEvent, useState } from 'react';
import { NO_CROP } from '../../lib/crop';
import { accepts, AUDIO_ACCEPT, fileName, type Accept } from '../../lib/media';
import type { ExportCommon, Quality } from '../../services/video';
import type { Pending } from '../../shell/handoff';
import { useAudioTrack } from './useAudioTrack';
import { useExport } from './useExport';
import { useKeyFlags } from './useKeyFlags';
import type { Version } from './versions';
import { useVisualInput, type VisualData } from './useVisualInput';
import type { DropRouter } from './useWorkspaceDrop';

type Options<T extends VisualData> = {
  visualKind: 'image' | 'video';
  visualAccept: Accept;
  // Throws when the file cannot be read.
  read: (path: string) => Promise<T>;
  onRead?: (data: T) => void;
  onClear?: () => void;
  // A result the AI studio handed over, and how to mark it taken; `sound`: a track to load
  // (a file the program was started with).
  handoff: { pending: Pending | null; consume: () => void; sound: string | null; consumeSound: () => void };
  // Display names for paths that end without one: a hand-off, a selected version, a refinement.
  names: { generated: string; picked: string; refined: string };
  // The export call with the picture's path and the fields both workspaces send alike.
  exportVideo: (picturePath: string, shared: ExportCommon) => Promise<string>;
};

// A picture (image or video) with a new sound track under it: the state and the flows the
// two workspaces share; they differ in how the picture is read, shown and exported.
export function useSoundtrackWorkspace<T extends VisualData>(options: Options<T>) {
  const { visualKind, visualAccept, read, onRead, onClear, handoff, names, exportVideo } = options;
  const [error, setError] = useState<string | null>(null);
  const [volume, setVolume] = useState(1.1);
  const [quality, setQuality] = useState<Quality>('high');
  const visual = useVisualInput(visualKind, read, onRead);
  const audio = useAudioTrack();
  const keys = useKeyFlags();

  const loadVisual = (path: string, name: string, prompt = '') => {
    setError(null);
    return visual.loadOriginal(path, name, prompt);
  };

  const clearVisual = () => {
    visual.clear();
    onClear?.();
  };

  // Only a new hand-off loads: what a load does is read as it is then, not a reason to load.
  const { pending, consume, sound, consumeSound } = handoff;
  const takeVisual = useEffectEvent((given: Pending) => {
    consume();
    void loadVisual(given.path, fileName(given.path) || names.generated, given.prompt);
  });
  const takeSound = useEffectEvent((path: string) => {
    consumeSound();
    void audio.load(path, fileName(path));
  });
  useEffect(() => {
    if (pending) takeVisual(pending);
  }, [pending]);
  useEffect(() => {
    if (sound) takeSound(sound);
  }, [sound]);

  const crop = visual.crop ?? NO_CROP;
  const exporter = useExport(
    (outputPath) =>
      exportVideo(visual.file!.path, {
        audioPath: audio.audio!.path,
        outputPath,
        audioStart: audio.range.start,
        audioEnd: audio.range.end,
        cropX: crop.x,
        cropY: crop.y,
        cropW: crop.w,
        cropH: crop.h,
        outputWidth: visual.output?.width ?? 0,
        outputHeight: visual.output?.height ?? 0,
        volume,
        quality,
      }),
    setError,
  );

  const { clearResult } = exporter;
  useEffect(clearResult, [clearResult, visual.file?.path, audio.audio?.path, crop.x, crop.y, crop.w, crop.h, visual.output, audio.range.start, audio.range.end, volume, quality]);

  const route: DropRouter = (path, name) => {
    if (accepts(visualAccept, name)) return loadVisual(path, name);
    if (accepts(AUDIO_ACCEPT, name)) return audio.load(path, name);
    return null;
  };

  return {
    error,
    volume,
    setVolume,
    quality,
    setQuality,
    visual,
    loadVisual,
    clearVisual,
    audio,
    keys,
    exporter,
    // Every input read in full: an export of a file that failed to load would only fail later.
    canExport: !!visual.file && !visual.loading && !!visual.data && audio.ready,
    route,
    selectVersion: (version: Version) => visual.select(version, fileName(version.path) || names.picked),
    onRefined: (path: string, prompt: string) => visual.addRefined(path, prompt, fileName(path) || names.refined),
  };
}

export type SoundtrackWorkspace = ReturnType<typeof useSoundtrackWorkspace>;
