import { createContext, useContext } from 'react';

// Whether the workspace around the caller is the one on screen. The two soundtrack
// workspaces stay mounted while hidden (their files and a running export survive a tab
// switch), so what they ask when "opened" they ask again each time they are shown.
export const WorkspaceActive = createContext(true);

export function useWorkspaceActive() {
  return useContext(WorkspaceActive);
}
