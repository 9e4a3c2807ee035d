// What kind of failure the backend reported. The page decides on the code only: the text
// is for people and may be reworded at any time.
export type ErrorCode = 'cancelled' | 'unavailable' | 'invalid_input' | 'not_found' | 'provider' | 'other';

// The backend's error text travels unchanged so the page can show it as the backend wrote it.
export class BridgeError extends Error {
  constructor(
    message: string,
    readonly code: ErrorCode = 'other',
  ) {
    super(message);
  }
}

export function errorCodeOf(error: unknown): ErrorCode {
  return error instanceof BridgeError ? error.code : 'other';
}
