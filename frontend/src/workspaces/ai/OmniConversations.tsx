import { useEffect, useState } from 'react';
import { Plus, Trash2 } from 'lucide-react';
import { conversationLabel, turnsText } from '../../lib/aiRules';
import { GenAIService, type OmniConversation } from '../../services/genai';

type Props = {
  active: string | null;
  refresh: number;
  onSelect: (conversation: OmniConversation | null) => void;
  onDeleted: (id: string) => void;
};

export function OmniConversations({ active, refresh, onSelect, onDeleted }: Props) {
  const [list, setList] = useState<OmniConversation[]>([]);
  const [loading, setLoading] = useState(true);
  const [reload, setReload] = useState(0);
  useEffect(() => {
    let live = true;
    setLoading(true);
    GenAIService.ListOmniConversations()
      .then(
        (conversations) => live && setList(conversations),
        (error) => console.error('[Omni] Failed to list conversations:', error),
      )
      .finally(() => live && setLoading(false));
    return () => {
      live = false;
    };
  }, [refresh, reload]);

  const select = async (id: string) => {
    // Read again: a turn may have been added since the list was shown.
    try {
      const fresh = await GenAIService.ListOmniConversations();
      setList(fresh);
      onSelect(fresh.find((c) => c.id === id) ?? { ...list.find((c) => c.id === id)!, turns: null });
    } catch (error) {
      console.error('[Omni] Failed to list conversations:', error);
      onSelect(list.find((c) => c.id === id) ?? null);
    }
  };

  const remove = async (id: string) => {
    try {
      await GenAIService.DeleteOmniConversation(id);
      onDeleted(id);
    } catch (error) {
      console.error('[Omni] Failed to delete conversation:', error);
    }
    setReload((n) => n + 1);
  };

  return (
    <section className="conversations" aria-label="Conversations">
      <div className="conversations__header">
        <h3>Conversations</h3>
        <button type="button" className="button" title="Start a new conversation" onClick={() => onSelect(null)}>
          <Plus size={14} aria-hidden /> New
        </button>
      </div>
      {list.length === 0 ? (
        <p className="conversations__empty">{loading ? 'Loading...' : 'No conversations yet. Generate a video to start one.'}</p>
      ) : (
        <ul className="conversations__list">
          {list.map((c) => {
            const label = conversationLabel(c);
            const count = (c.turns ?? []).length;
            return (
              <li key={c.id} className={c.id === active ? 'conversation conversation--active' : 'conversation'}>
                <button type="button" className="conversation__pick" title={label} aria-current={c.id === active} onClick={() => void select(c.id)}>
                  <span className="conversation__label">{label}</span>
                  <span className="conversation__turns">{turnsText(count)}</span>
                </button>
                <button type="button" className="icon-button" title="Delete conversation" aria-label={`Delete conversation ${label}`} onClick={() => void remove(c.id)}>
                  <Trash2 size={14} aria-hidden />
                </button>
              </li>
            );
          })}
        </ul>
      )}
    </section>
  );
}
