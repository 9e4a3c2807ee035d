import { useEffect, useState } from 'react';

// The desktop shell marks the drop target under a native drag with this class (the page
// sees none of the drag's own events), so the page follows the class to show the same
// feedback it shows for a drag inside the page.
const ACTIVE_CLASS = 'file-drop-target-active';

export function useNativeDragActive(dropId: string) {
  const [active, setActive] = useState(false);
  useEffect(() => {
    const target = Array.from(document.querySelectorAll('[data-native-drop-id]')).find(
      (element) => element.getAttribute('data-native-drop-id') === dropId,
    );
    if (!target) return;
    const follow = () => setActive(target.classList.contains(ACTIVE_CLASS));
    follow();
    const observer = new MutationObserver(follow);
    observer.observe(target, { attributes: true, attributeFilter: ['class'] });
    return () => observer.disconnect();
  }, [dropId]);
  return active;
}
