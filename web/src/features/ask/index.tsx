'use client';
// The assistant's place in the frame: its module loads when the browser is idle (or on first
// opening); once opened it stays mounted, so the conversation lasts as long as the frame.
import { lazy, Suspense, useEffect, useState } from 'react';
import type { OverlayProps } from '@/components/overlays';
import { whenIdle } from '@/features/shell/idle';

const load = () => import('./AskAssistant');
const Assistant = lazy(() => load().then((m) => ({ default: m.AskAssistant })));

export function LazyAskAssistant(props: OverlayProps) {
  const [wanted, setWanted] = useState(false);
  useEffect(() => whenIdle(() => { void load(); }), []);
  useEffect(() => {
    // eslint-disable-next-line react-hooks/set-state-in-effect
    if (props.open) setWanted(true);
  }, [props.open]);
  return wanted || props.open ? <Suspense fallback={null}><Assistant {...props} /></Suspense> : null;
}
