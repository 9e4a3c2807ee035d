import { createContext, useContext } from 'react';

// Whether the workspace around the caller is the one on screen. The two soundtrack
// workspaces and the template studio stay mounted while hidden (their files, settings and a
// running export or render survive a tab switch), so what they ask when "opened" they ask
// again each time they are shown, and they play nothing while hidden.
export const WorkspaceActive = createContext(true);

export function useWorkspaceActive() {
  return useContext(WorkspaceActive);
}
