'use client';
// The data-management card and the sheet that confirms a whole-plan replacement.
import type { ReactNode } from 'react';
import { tr } from '@/lib/i18n';
import { Sheet } from '@/components/ui';
import { usePlan } from '@/features/store';
import { BackupActions } from '@/features/backup';
import { DeviceStorage } from '@/features/webapp';
import { currentAppVersion, replaceDialogText, type ReplaceVariant } from './basis';
import { StatementImportButton, type BrokerImport } from '@/features/import/StatementImportButton';
import { BrokerWizard, isBrokerExport, parseBrokerExport, type BrokerParseResult } from '@/features/broker';
import { statementImportButtonId, type SettingsCardProps } from './page';
import { CardActions } from './cardParts';

const brokerImport: BrokerImport<BrokerParseResult> = { isBrokerExport, parseBrokerExport, Wizard: BrokerWizard };

export function DataManagementCard({ page }: SettingsCardProps) {
  const { plan } = usePlan();
  const say = (message: string) => page.say(message, 'data');
  const fail = (message: string) => page.fail(message, 'data');
  return (
    <section className="rec-card settings-card" aria-labelledby="settings-data-title">
      <h2 id="settings-data-title">{tr('Daten verwalten', 'Manage data')}</h2>
      <p className="muted">
        {tr(
          'Speichere deinen Plan als Datei oder stelle eine Sicherung wieder her. Vor jedem Ersetzen wird dein aktueller Stand automatisch gesichert.',
          'Save your plan as a file or restore a backup. Your current state is saved automatically before anything is replaced.',
        )}
      </p>
      <DeviceStorage />
      <CardActions page={page} place="data">
        <BackupActions appVersion={currentAppVersion} disabled={!page.ready} say={say} fail={fail} openImport={page.openImport} />
        <StatementImportButton buttonId={statementImportButtonId} disabled={!page.ready} say={say} fail={fail} broker={brokerImport} />
        <button type="button" className="button" disabled={!page.ready} onClick={() => page.open('reset')}>
          {plan.isDemo ? tr('Demo zurücksetzen', 'Reset demo') : tr('Demoprofil laden', 'Load demo profile')}
        </button>
        <button type="button" className="button danger" disabled={!page.ready} onClick={() => page.open('clear')}>
          {tr('Finanzdaten löschen', 'Delete financial data')}
        </button>
      </CardActions>
    </section>
  );
}

export interface ReplaceDialogProps {
  variant: ReplaceVariant;
  close: () => void;
  confirm: () => void;
  /** Shown below the text (the differences of an import). */
  children?: ReactNode;
}

export function ReplaceDialog({ variant, close, confirm, children }: ReplaceDialogProps) {
  const text = replaceDialogText(variant);
  return (
    <Sheet title={text.title} close={close}>
      <p className="settings-replace-text">{text.text}</p>
      {children}
      <div className="rec-actions">
        <span className="rec-actions-spacer" />
        <button type="button" className="button ghost" onClick={close}>{tr('Abbrechen', 'Cancel')}</button>
        <button type="button" className={variant === 'clear' ? 'button danger' : 'button primary'} onClick={confirm}>{text.confirm}</button>
      </div>
    </Sheet>
  );
}
