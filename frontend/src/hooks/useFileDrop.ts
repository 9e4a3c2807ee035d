import { readAsBase64 } from '../lib/base64';
import { fileName } from '../lib/media';
import { VideoService } from '../services/video';
import { useDragDepth } from './useDragDepth';
import { useNativeDrop } from './useNativeDrop';
import { useNativeDragActive } from './useNativeDragActive';

// Files arriving on one drop target: real paths the shell dropped on the element marked
// with this identifier, or file contents the page received itself, which are saved
// through the backend first. Either way the first file is taken. `over` is true while
// files are dragged over the target, by the page's drag or the shell's.
export function useFileDrop(dropId: string, take: (path: string, name: string) => Promise<void>, saveFailureLog: string) {
  const drag = useDragDepth(async (files) => {
    const dropped = files[0];
    try {
      const path = await VideoService.SaveDroppedFile(dropped.name, await readAsBase64(dropped));
      await take(path, dropped.name);
    } catch (error) {
      console.error(saveFailureLog, error);
    }
  });
  useNativeDrop(dropId, ([path]) => void take(path, fileName(path)));
  const nativeOver = useNativeDragActive(dropId);
  return { ...drag, over: drag.over || nativeOver };
}
