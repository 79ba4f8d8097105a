'use client';
import { tr } from '@/lib/i18n';
import { progressPercent, type DownloadProgress } from './installState';

/** The download's progress while an update loads, once the host has reported it. */
export function UpdateProgress({ progress }: { progress: DownloadProgress | null }) {
  const percent = progressPercent(progress);
  if (percent === null) return null;
  return (
    <progress className="app-update-progress" max={100} value={percent}
      aria-label={tr(`Update geladen: ${percent} %`, `Update loaded: ${percent} %`)} />
  );
}
