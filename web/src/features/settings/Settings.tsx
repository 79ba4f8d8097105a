'use client';
// The settings page: one long page of cards (see cards.tsx), the page's messages and its dialogs.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { tr } from '@/lib/i18n';
import type { Plan } from '@/lib/plan';
import type { BackupImportResult } from '@/lib/backup';
import { todayBerlin } from '@/lib/dates';
import { PageHeader, QueryParamHandler, useScrollToHash } from '@/components/ui';
import { usePlan } from '@/features/store';
import { navLabel } from '@/features/shell/routes';
import { dropPlanHandOvers, replaceDialogText, replacementPlan, type ReplaceVariant } from './basis';
import { sectionLinks, settingsCards } from './cards';
import { AccountEditor, BasisEditor, ProfileEditor } from './Editors';
import { ReplaceDialog } from './DataCard';
import { BackupDiffView } from '@/features/backup';
import { statementImportButtonId, type MessagePlace, type PageMessage, type SettingsDialog, type SettingsPageApi } from './page';
import './settings.css';
import './looks.css';
import { requestSetupWizard } from '@/features/onboarding/SetupEntry';

interface PendingImport {
  result: BackupImportResult;
  /** The plan the differences were computed from; the import is refused if the stored plan differs. */
  against: Plan;
}

function sessionStore(): Storage | null {
  try {
    return globalThis.sessionStorage ?? null;
  } catch {
    return null;
  }
}

export function Settings() {
  const { plan, ready, replace } = usePlan();
  const [dialog, setDialog] = useState<SettingsDialog | null>(null);
  const [message, setMessage] = useState<PageMessage | null>(null);
  const [pendingImport, setPendingImport] = useState<PendingImport | null>(null);
  /** The plan shown when a clearing or demo dialog opened; the replacement is refused if the stored plan differs. */
  const [replaceAgainst, setReplaceAgainst] = useState<Plan | null>(null);
  /** A dialog or focus asked for by the address, done once the plan is loaded. */
  const [requested, setRequested] = useState<{ edit?: SettingsDialog; csv?: boolean } | null>(null);

  useEffect(() => {
    document.title = `${navLabel('settings')} · VELLANORDA`;
  });
  useScrollToHash(ready);

  const open = useCallback((next: SettingsDialog) => {
    setMessage(null);
    if (next === 'clear' || next === 'reset') setReplaceAgainst(plan);
    setDialog(next);
  }, [plan]);

  const page = useMemo<SettingsPageApi>(() => ({
    ready,
    message,
    dialogOpen: dialog !== null,
    say: (text: string, place: MessagePlace) => setMessage({ text, error: false, place }),
    fail: (text: string, place: MessagePlace) => setMessage({ text, error: true, place }),
    open,
    openImport: (result) => {
      setPendingImport({ result, against: plan });
      open('import');
    },
  }), [ready, message, dialog, open, plan]);

  const onParams = useCallback((params: URLSearchParams) => {
    const edit = params.get('edit');
    setRequested({
      edit: edit === 'account' ? 'account' : edit === 'assumptions' ? 'assumptions' : undefined,
      csv: params.get('import') === 'csv',
    });
    if (params.has('setup')) requestSetupWizard();
  }, []);

  // Asked for by the address: done once the plan is loaded, so editors open with the stored values.
  const [csvFocus, setCsvFocus] = useState(0);
  if (ready && requested) {
    setRequested(null);
    if (requested.edit) {
      setMessage(null);
      setDialog(requested.edit);
    }
    if (requested.csv) setCsvFocus((n) => n + 1);
  }

  useEffect(() => {
    if (!csvFocus) return;
    // After the page has laid out.
    const timer = setTimeout(() => {
      const button = document.getElementById(statementImportButtonId);
      if (!button) return;
      button.scrollIntoView({ block: 'center' });
      button.focus();
      setMessage({
        text: tr(
          'Wähle hier die CSV-Datei, die du im Online-Banking deiner Bank exportiert hast.',
          'Choose here the CSV file that you exported from your bank’s online banking.',
        ),
        error: false,
        place: 'data',
      });
      // Reached by a click (the welcome card's link): the file choice opens at once.
      if ((navigator as { userActivation?: { isActive: boolean } }).userActivation?.isActive) button.click();
    }, 50);
    return () => clearTimeout(timer);
  }, [csvFocus]);

  const close = useCallback(() => setDialog(null), []);
  const savedAt = (place: MessagePlace) => (text: string) => {
    setDialog(null);
    page.say(text, place);
  };

  const confirmReplace = async (variant: ReplaceVariant) => {
    const text = replaceDialogText(variant);
    let next: Plan;
    let expected: Plan;
    if (variant === 'import') {
      if (!pendingImport) return;
      next = pendingImport.result.plan;
      expected = pendingImport.against;
      setPendingImport(null);
    } else {
      if (!replaceAgainst) return;
      next = replacementPlan(variant, todayBerlin());
      expected = replaceAgainst;
      setReplaceAgainst(null);
    }
    dropPlanHandOvers(sessionStore());
    setDialog(null);
    // An invalid plan raises before anything is queued; the store reports every other failure itself.
    let ok: boolean;
    try {
      ok = await replace(next, text.reason, text.meta, expected);
    } catch {
      ok = false;
    }
    if (ok) page.say(text.message(), 'data');
  };

  const links = sectionLinks();
  return (
    <div className="rec-page settings-page">
      <QueryParamHandler handle={onParams} />
      <PageHeader title={tr('Einstellungen', 'Settings')} text={tr('Konto, Berechnung, Darstellung und Datensicherung.', 'Account, calculation, display and backups.')} />
      {links.length ? (
        <nav className="settings-links" aria-label={tr('Einstellungsbereiche', 'Settings sections')}>
          {links.map((link) => <a key={link.anchor} className="button small" href={`#${link.anchor}`}>{link.label}</a>)}
        </nav>
      ) : null}
      {settingsCards.map(({ key, Card }) => <Card key={key} page={page} />)}

      {dialog === 'account' ? <AccountEditor close={close} saved={savedAt('account')} /> : null}
      {dialog === 'assumptions' ? <BasisEditor close={close} saved={savedAt('basis')} /> : null}
      {dialog === 'profile' ? <ProfileEditor close={close} saved={savedAt('personal')} /> : null}
      {dialog === 'clear' || dialog === 'reset' ? (
        <ReplaceDialog variant={dialog} close={close} confirm={() => void confirmReplace(dialog)} />
      ) : null}
      {dialog === 'import' && pendingImport ? (
        <ReplaceDialog variant="import" close={close} confirm={() => void confirmReplace('import')}>
          <BackupDiffView current={pendingImport.against} result={pendingImport.result} />
        </ReplaceDialog>
      ) : null}
    </div>
  );
}
