import { useEffect, useState } from 'react';
import { bridge } from './client';

// The latest payload of a backend event, or null until the first one arrives.
export function useBridgeEvent<T>(event: string): T | null {
  const [payload, setPayload] = useState<T | null>(null);
  useEffect(() => bridge().subscribe<T>(event, setPayload), [event]);
  return payload;
}
