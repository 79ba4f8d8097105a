'use client';
import { useState } from 'react';
import { Modal } from '@/components/ui/Modal';
import { tr } from '@/lib/i18n';
import { legalTabIds, legalTabLabel, legalTabTitle, legalTexts, type LegalTabId } from './texts';

function known(id: string | undefined): LegalTabId {
  return (legalTabIds as readonly string[]).includes(id ?? '') ? (id as LegalTabId) : legalTabIds[0];
}

export interface LegalDialogProps { open: boolean; initialTab?: LegalTabId | string; onClose: () => void }

/** The legal notice, privacy policy, terms and advice notice in one tabbed dialog. */
export function LegalDialog({ open, initialTab = 'impressum', onClose }: LegalDialogProps) {
  const start = known(initialTab);
  const [tab, setTab] = useState<LegalTabId>(start);
  // Reset to the initial tab whenever the dialog opens or its initial tab changes while open.
  const [seen, setSeen] = useState<{ open: boolean; start: LegalTabId }>({ open, start });
  if (seen.open !== open || seen.start !== start) {
    setSeen({ open, start });
    if (open) setTab(start);
  }

  const onKey = (event: React.KeyboardEvent) => {
    const i = legalTabIds.indexOf(tab);
    let next = -1;
    if (event.key === 'ArrowRight') next = (i + 1) % legalTabIds.length;
    else if (event.key === 'ArrowLeft') next = (i - 1 + legalTabIds.length) % legalTabIds.length;
    else if (event.key === 'Home') next = 0;
    else if (event.key === 'End') next = legalTabIds.length - 1;
    if (next < 0) return;
    event.preventDefault();
    setTab(legalTabIds[next]);
    document.getElementById(`vn-legal-tab-${legalTabIds[next]}`)?.focus();
  };

  return (
    <Modal
      open={open}
      onClose={onClose}
      className="wide"
      title={legalTabTitle(tab)}
      description={tr('Rechtliche Angaben und Datenschutzinformationen zu VELLANORDA.', 'Legal information and privacy information about VELLANORDA.')}
    >
      <div className="vn-legal-tabs" role="tablist" aria-label={tr('Rechtliche Bereiche', 'Legal sections')} onKeyDown={onKey}>
        {legalTabIds.map((id) => (
          <button
            key={id}
            type="button"
            role="tab"
            id={`vn-legal-tab-${id}`}
            className="vn-legal-tab"
            aria-selected={tab === id}
            aria-controls={`vn-legal-panel-${id}`}
            tabIndex={tab === id ? 0 : -1}
            onClick={() => setTab(id)}
          >
            {legalTabLabel(id)}
          </button>
        ))}
      </div>
      <div className="vn-legal-panel" role="tabpanel" id={`vn-legal-panel-${tab}`} aria-labelledby={`vn-legal-tab-${tab}`} tabIndex={0}>
        {legalTexts[tab].map((section) => (
          <section key={section.heading}>
            <h3>{section.heading}</h3>
            {section.paragraphs.map((text) => <p key={text}>{text}</p>)}
          </section>
        ))}
      </div>
    </Modal>
  );
}
