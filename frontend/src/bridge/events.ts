// Every event the backend sends, by name, with its payload record: both are generated
// from the backend's declarations (methods.ts), so `subscribe('video:progress', ...)`
// knows what it receives and a renamed field fails the page's build. Fields the backend
// may leave out are optional there; readers still complete what they use.
import type { BridgeEventMap } from './methods';

export type { BridgeEventMap };
export type BridgeEvent = keyof BridgeEventMap;
