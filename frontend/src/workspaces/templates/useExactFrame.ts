import { useRef, useState } from 'react';
import { frameInstant, lastInstant, middleInstant } from '../../lib/exactFrame';
import { TemplateService, type RenderRequest } from '../../services/templates';

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

// The renderer's own picture of one instant, asked for on demand. It is shown only while
// it pictures the current request at the current instant: any change of a value, a file,
// the format, the length or the instant takes it away, and an answer to an older ask is
// dropped (the backend cancels a running frame when a newer one is asked for, and that
// cancellation is no news to the user).
export function useExactFrame(request: RenderRequest, onError: (message: string) => void) {
  const { durationInFrames: frames, fps } = request;
  const [chosen, setChosen] = useState<number | null>(null);
  const at = chosen === null ? middleInstant(frames, fps) : frameInstant(chosen, frames, fps);
  const ask = JSON.stringify([request, at]);
  const current = useRef(ask);
  current.current = ask;
  const [shot, setShot] = useState<{ ask: string; png: string } | null>(null);
  const [loading, setLoading] = useState<string | null>(null);

  const take = async () => {
    const mine = ask;
    setLoading(mine);
    try {
      const png = await TemplateService.RenderPreviewFrame(request, at);
      if (current.current === mine) setShot({ ask: mine, png });
    } catch (error) {
      if (current.current === mine) onError(messageOf(error));
    } finally {
      setLoading((still) => (still === mine ? null : still));
    }
  };

  return {
    at,
    last: lastInstant(frames, fps),
    step: 1 / fps,
    setAt: setChosen,
    png: shot?.ask === ask ? shot.png : null,
    busy: loading === ask,
    take,
  };
}

export type ExactFrame = ReturnType<typeof useExactFrame>;
