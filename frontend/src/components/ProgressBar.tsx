import { useEffect, useState } from 'react';
import { motion } from 'motion/react';
import { bridge } from '../bridge/client';
import type { BridgeEvent } from '../bridge/events';
import { clampPercent } from '../lib/progress';

type ProgressEvent = Extract<BridgeEvent, 'video:progress' | 'genai:progress' | 'runway:progress' | 'omni:progress'>;

// Mounted while an export or a generation runs: it shows 0 % from the start rather than
// nothing until the first report arrives, and goes when the job says it is done.
export function ProgressBar({ event = 'video:progress', label = 'Export progress' }: { event?: ProgressEvent; label?: string }) {
  const [percent, setPercent] = useState<number | null>(0);

  useEffect(
    () =>
      bridge().subscribe(event, (payload) => {
        setPercent(payload?.done ? null : clampPercent(payload?.percent));
      }),
    [event],
  );

  if (percent === null) return null;
  const whole = Math.round(percent);
  return (
    <div className="progress">
      <div className="progress__track" role="progressbar" aria-label={label} aria-valuemin={0} aria-valuemax={100} aria-valuenow={whole}>
        <motion.div className="progress__fill" initial={false} animate={{ width: `${percent}%` }} transition={{ duration: 0.3 }} />
      </div>
      <span className="progress__value mono">{whole}%</span>
    </div>
  );
}
