import { useRef } from 'react';

// A load token: answers that arrive after a newer load started (or after the input was
// removed) are dropped, so a slow backend can never overwrite the user's newer choice.
export function useLoadToken() {
  const current = useRef(0);
  return {
    next: () => ++current.current,
    isCurrent: (token: number) => token === current.current,
    invalidate: () => {
      current.current++;
    },
  };
}
