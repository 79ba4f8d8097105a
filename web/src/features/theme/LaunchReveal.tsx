'use client';
import { useEffect, useRef, useState } from 'react';
import { useOptionalPlan } from '@/features/store';
import { ProductMark } from '@/components/ui/ProductMark';
import { tr } from '@/lib/i18n';

type Phase = 'show' | 'exit' | 'gone';
const seenKey = 'vellanorda-launch-seen';
const timeoutMs = 6000;

interface LaunchRecord {
  mode?: 'cold' | 'warm'; reduced?: boolean; systemReduced?: boolean; mountedAt?: number; floorAt?: number;
  readyAt?: number; exitAt?: number; goneAt?: number; reason?: 'ready' | 'error' | 'timeout';
}

declare global { interface Window { __vellanordaLaunch?: LaunchRecord } }

function note(patch: LaunchRecord) {
  window.__vellanordaLaunch = { ...window.__vellanordaLaunch, ...patch };
}
const now = () => Math.round(performance.now());

/** Covers the page until the plan is loaded; later loads in the same session fade out at once. */
export function LaunchReveal() {
  const plan = useOptionalPlan();
  const ready = plan?.ready ?? false;
  const error = plan?.error ?? '';
  const [phase, setPhase] = useState<Phase>('show');
  const [mode, setMode] = useState<'cold' | 'warm'>('cold');
  const [reduced, setReduced] = useState(false);
  const [floorAt, setFloorAt] = useState<number | null>(null);
  const wordRef = useRef<HTMLSpanElement>(null);

  useEffect(() => {
    const root = document.documentElement;
    let warm = root.getAttribute('data-launch') === 'warm';
    try { warm = warm || sessionStorage.getItem(seenKey) === '1'; sessionStorage.setItem(seenKey, '1'); } catch { /* session only */ }
    const always = root.getAttribute('data-launch-motion') === 'always';
    const systemReduced = typeof window.matchMedia === 'function' && window.matchMedia('(prefers-reduced-motion: reduce)').matches;
    const isReduced = systemReduced && !always;
    const mountedAt = now();
    let floor = 0;
    if (!warm && !isReduced) {
      const animation = wordRef.current?.getAnimations?.().find((a) => a.playState === 'running');
      const timing = animation?.effect?.getComputedTiming();
      if (animation && timing) {
        const delay = Number(timing.delay ?? 0);
        const duration = Number(timing.duration) || 0;
        const current = Number(animation.currentTime ?? 0);
        floor = Math.max(0, delay + duration + 200 - current);
      }
    }
    // One-time read of the document's start state; the overlay then runs on its own.
    // eslint-disable-next-line react-hooks/set-state-in-effect
    setMode(warm ? 'warm' : 'cold');
    setReduced(isReduced);
    setFloorAt(mountedAt + Math.round(floor));
    note({ mode: warm ? 'warm' : 'cold', reduced: isReduced, systemReduced, mountedAt, floorAt: mountedAt + Math.round(floor) });
  }, []);

  useEffect(() => {
    if (ready && window.__vellanordaLaunch?.readyAt === undefined) note({ readyAt: now() });
  }, [ready]);

  useEffect(() => {
    if (phase !== 'show' || floorAt === null) return;
    const reason = error ? 'error' : ready ? 'ready' : 'timeout';
    const delay = reason === 'error' ? 0 : reason === 'ready' ? floorAt - performance.now() : timeoutMs - performance.now();
    // Rounded up: the browser drops a fraction of a delay, and the overlay must not go early.
    const timer = setTimeout(() => { note({ exitAt: now(), reason }); setPhase('exit'); }, Math.max(0, Math.ceil(delay)));
    return () => clearTimeout(timer);
  }, [phase, floorAt, ready, error]);

  useEffect(() => {
    if (phase !== 'exit') return;
    const timer = setTimeout(() => { note({ goneAt: now() }); setPhase('gone'); }, 450);
    return () => clearTimeout(timer);
  }, [phase]);

  if (phase === 'gone') return null;
  return (
    <div className="launch" aria-hidden="true" data-phase={phase} data-mode={mode} data-reduced={reduced ? 'true' : undefined}>
      <div className="launch-lockup">
        <ProductMark size={54} className="launch-mark" />
        <span className="launch-word" ref={wordRef}>VELLANORDA</span>
        <span className="launch-tag">{tr('Wissen, was frei verfügbar ist.', 'Know what is free to spend.')}</span>
      </div>
    </div>
  );
}
