// Entry of the Chromium benchmark page: the store scenario against the page's own IndexedDB and storage.
import {
  activityLogStep, finishActivityLog, prepareActivityLog, runStoreScenario,
  type ActivityLogCase, type ActivityStep, type ScenarioPlatform, type ScenarioRow,
} from './store-scenario';
import { appVersionKey } from '@/lib/store';

const databases = ['vellanorda-local-v1', 'vellanorda-snapshots-v1', 'vellanorda-activity-v1', 'vellanorda-bench-form'];

function deleteDatabase(name: string): Promise<void> {
  return new Promise((resolve, reject) => {
    const request = indexedDB.deleteDatabase(name);
    request.onsuccess = () => resolve();
    request.onerror = () => reject(request.error);
  });
}

const platform: ScenarioPlatform = {
  label: 'Chromium',
  reset: async () => {
    // Open connections close themselves on the version change of a deletion.
    for (const name of databases) await deleteDatabase(name);
    localStorage.clear();
    localStorage.setItem(appVersionKey, '1.0.11');
    return { indexedDB, storage: localStorage, BroadcastChannel, events: window };
  },
};

export interface StoreBenchPage {
  runStoreBench(): Promise<ScenarioRow[]>;
  prepareActivityLog(logCase: ActivityLogCase): Promise<void>;
  activityLogStep(quietMs: number): Promise<ActivityStep>;
  finishActivityLog(): void;
}

const page: StoreBenchPage = {
  runStoreBench: () => runStoreScenario(platform),
  prepareActivityLog: (logCase) => prepareActivityLog(platform, logCase),
  activityLogStep,
  finishActivityLog,
};
Object.assign(window, page);
