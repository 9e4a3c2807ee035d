import { useEffect, useRef, useState } from 'react';
import { motion } from 'motion/react';
import { bridge } from '../bridge/client';
import { clampPercent } from '../lib/progress';

type Progress = { percent?: number; done?: boolean } | null;

// Mounted while the work runs: it shows 0 % from the start rather than nothing until the
// first report arrives.
export function ProgressBar({ event = 'video:progress', onComplete }: { event?: string; onComplete?: () => void }) {
  const [percent, setPercent] = useState<number | null>(0);
  const completed = useRef(onComplete);
  completed.current = onComplete;

  useEffect(
    () =>
      bridge().subscribe<Progress>(event, (payload) => {
        if (payload?.done) {
          setPercent(null);
          completed.current?.();
          return;
        }
        setPercent(clampPercent(payload?.percent));
      }),
    [event],
  );

  if (percent === null) return null;
  const whole = Math.round(percent);
  return (
    <div className="progress">
      <div className="progress__track" role="progressbar" aria-label="Export progress" aria-valuemin={0} aria-valuemax={100} aria-valuenow={whole}>
        <motion.div className="progress__fill" initial={false} animate={{ width: `${percent}%` }} transition={{ duration: 0.3 }} />
      </div>
      <span className="progress__value mono">{whole}%</span>
    </div>
  );
}
