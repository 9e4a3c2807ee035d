import { useState } from 'react';
import { NO_CHOICE, type CropChoice } from '../../lib/crop';
import { loadFailureText } from '../../lib/media';
import { useLoadToken } from './useLoadToken';
import { originalVersion, refinedVersion, type Version } from './versions';

export type VisualData = { preview: string; width: number; height: number };

// The picture side of a workspace (an image or a video): the current file, what was read
// about it, the version history that refinements add to, and each version's own crop,
// which comes back with its version. `read` throws when the file cannot be read; the
// reason stays in `failure` until the next file.
export function useVisualInput<T extends VisualData>(
  kind: string,
  read: (path: string) => Promise<T>,
  onRead?: (data: T) => void,
) {
  const [file, setFile] = useState<{ path: string; name: string } | null>(null);
  const [data, setData] = useState<T | null>(null);
  const [versions, setVersions] = useState<Version[]>([]);
  const [activeId, setActiveId] = useState('');
  // By version id.
  const [crops, setCrops] = useState<Record<string, CropChoice>>({});
  const cropChoice = crops[activeId] ?? NO_CHOICE;
  const setCrop = (choice: CropChoice) => setCrops((all) => ({ ...all, [activeId]: choice }));
  const [startPrompt, setStartPrompt] = useState('');
  // Counts the inputs chosen (refined versions of one input are the same input): what is
  // about one input, such as a refine prompt, starts again with the next.
  const [inputId, setInputId] = useState(0);
  const [loading, setLoading] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const token = useLoadToken();

  const show = async (path: string, name: string): Promise<T | null | undefined> => {
    const mine = token.next();
    setFile({ path, name });
    setData(null);
    setFailure(null);
    setLoading(true);
    let answer: T | null = null;
    try {
      answer = await read(path);
    } catch (error) {
      console.error(`Failed to read ${kind}:`, error);
      if (token.isCurrent(mine)) setFailure(loadFailureText(kind, error));
    }
    if (!token.isCurrent(mine)) return undefined;
    setLoading(false);
    setData(answer);
    if (answer) onRead?.(answer);
    return answer;
  };

  const loadOriginal = async (path: string, name: string, prompt = '') => {
    setInputId((n) => n + 1);
    const answer = await show(path, name);
    if (answer === undefined) return;
    const original = originalVersion(path, answer?.preview ?? '');
    setVersions([original]);
    setCrops({});
    setActiveId(original.id);
    setStartPrompt(prompt);
  };

  const select = async (version: Version, name: string) => {
    setActiveId(version.id);
    await show(version.path, name);
  };

  const addRefined = async (path: string, prompt: string, name: string) => {
    const answer = await show(path, name);
    if (answer === undefined) return;
    const refined = refinedVersion(path, answer?.preview ?? '', prompt);
    setVersions((list) => [...list, refined]);
    setActiveId(refined.id);
  };

  const clear = () => {
    token.invalidate();
    setLoading(false);
    setFailure(null);
    setFile(null);
    setData(null);
    setCrops({});
    setVersions([]);
    setActiveId('');
    setStartPrompt('');
  };

  return { file, data, loading, failure, cropChoice, crop: cropChoice.rect, output: cropChoice.output, setCrop, versions, activeId, startPrompt, inputId, loadOriginal, select, addRefined, clear };
}
