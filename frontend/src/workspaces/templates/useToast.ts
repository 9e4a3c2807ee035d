import { useEffect, useRef, useState } from 'react';

export type Toast = { text: string; kind: 'success' | 'error'; id: number };

// One short message at a time, gone after 2.4 s; a newer one replaces it.
export function useToast() {
  const [toast, setToast] = useState<Toast | null>(null);
  const next = useRef(0);
  useEffect(() => {
    if (!toast) return;
    const timer = setTimeout(() => setToast(null), 2400);
    return () => clearTimeout(timer);
  }, [toast]);
  return { toast, show: (text: string, kind: Toast['kind']) => setToast({ text, kind, id: ++next.current }) };
}
