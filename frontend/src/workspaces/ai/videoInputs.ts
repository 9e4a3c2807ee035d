import type { PickedFile } from '../../components/DropZone';
import { setResults, studioGeneration } from './studioStore';

// What the video panel's providers share: the prompt, the mode and the source image.
export type VideoMode = 'text-to-video' | 'image-to-video';
export type VideoInputs = { prompt: string; mode: VideoMode; source: PickedFile | null };

// Veo and Runway make one video from one call: the old result goes when the new one is
// asked for, and the prompt asked goes with the new one.
export function startVideoGeneration(cancel: (job: string) => Promise<unknown>, asked: string, make: (job: string) => Promise<string>) {
  void studioGeneration.start(
    cancel,
    async (job) => {
      setResults({ video: null });
      const path = await make(job);
      if (path) setResults({ video: path, videoPrompt: asked });
    },
    'Video generation failed',
  );
}
