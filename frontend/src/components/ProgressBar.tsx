import { useEffect, useState } from 'react';
import { motion } from 'motion/react';
import { bridge } from '../bridge/client';
import { clampPercent } from '../lib/progress';

// Mounted while an export runs: it shows 0 % from the start rather than nothing until the
// first report arrives, and goes when the export says it is done.
export function ProgressBar() {
  const [percent, setPercent] = useState<number | null>(0);

  useEffect(
    () =>
      bridge().subscribe('video:progress', (payload) => {
        setPercent(payload?.done ? null : clampPercent(payload?.percent));
      }),
    [],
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
