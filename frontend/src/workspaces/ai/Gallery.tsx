import { useEffect, useState } from 'react';
import { motion } from 'motion/react';
import { FolderOpen, ImageIcon } from 'lucide-react';
import type { GeneratedFile } from '../../services/genai';
import { VideoService } from '../../services/video';
import { useHandoff } from '../../shell/handoff';

export function Gallery({ results, prompt }: { results: GeneratedFile[]; prompt: string }) {
  const columns = Math.min(4, Math.max(1, results.length));
  return (
    <div className="gallery" style={{ gridTemplateColumns: `repeat(${columns}, minmax(0, 1fr))` }}>
      {results.map((result, index) => (
        <GalleryItem key={result.filePath} result={result} index={index} prompt={prompt} />
      ))}
    </div>
  );
}

function GalleryItem({ result, index, prompt }: { result: GeneratedFile; index: number; prompt: string }) {
  const [picture, setPicture] = useState<string | null>(null);
  const { sendToImageAudio } = useHandoff();
  useEffect(() => {
    let live = true;
    VideoService.GetFileDataURL(result.filePath).then(
      (url) => live && setPicture(url),
      (error) => console.error('Failed to load generated image:', error),
    );
    return () => {
      live = false;
    };
  }, [result.filePath]);
  return (
    <motion.figure
      className="gallery__item"
      initial={{ opacity: 0, scale: 0.95 }}
      animate={{ opacity: 1, scale: 1 }}
      transition={{ duration: 0.2, delay: index * 0.1 }}
    >
      {picture ? (
        <img src={picture} alt={`Generated image ${index + 1}`} />
      ) : (
        <div className="gallery__placeholder" aria-label="Loading image">
          <ImageIcon size={24} aria-hidden />
        </div>
      )}
      <figcaption className="gallery__actions">
        <button
          type="button"
          className="button"
          title="Show in Files"
          onClick={() => VideoService.OpenInFileManager(result.filePath).catch((error) => console.error('Failed to open file manager:', error))}
        >
          <FolderOpen size={14} aria-hidden /> Show in Files
        </button>
        <button type="button" className="button button--primary" onClick={() => sendToImageAudio({ path: result.filePath, prompt })}>
          Use in Image+Audio
        </button>
      </figcaption>
    </motion.figure>
  );
}
