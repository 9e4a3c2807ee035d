import { useRef, useState } from 'react';

// A drop bubbles from the innermost target outwards; the first target to see it takes it,
// and the outer ones only reset their highlight.
const taken = new WeakSet<Event>();

// Drag-over highlighting that counts nested enter and leave events, so crossing a child
// element does not make the highlight flicker.
export function useDragDepth(onDrop: (files: FileList) => void) {
  const depth = useRef(0);
  const [over, setOver] = useState(false);
  const carriesFiles = (event: React.DragEvent) => Array.from(event.dataTransfer.types).includes('Files');
  return {
    over,
    handlers: {
      onDragEnter(event: React.DragEvent) {
        if (!carriesFiles(event)) return;
        event.preventDefault();
        depth.current += 1;
        setOver(true);
      },
      onDragOver(event: React.DragEvent) {
        if (!carriesFiles(event)) return;
        event.preventDefault();
        event.dataTransfer.dropEffect = 'copy';
      },
      onDragLeave(event: React.DragEvent) {
        if (!carriesFiles(event)) return;
        depth.current = Math.max(0, depth.current - 1);
        if (depth.current === 0) setOver(false);
      },
      onDrop(event: React.DragEvent) {
        event.preventDefault();
        depth.current = 0;
        setOver(false);
        if (taken.has(event.nativeEvent)) return;
        taken.add(event.nativeEvent);
        if (event.dataTransfer.files.length > 0) onDrop(event.dataTransfer.files);
      },
    },
  };
}
