'use client';
// The palette's place in the frame: its module loads when the browser is idle (or on first
// opening) and the palette stays mounted from its first opening on.
import { lazy, Suspense, useEffect, useState } from 'react';
import type { OverlayProps } from '@/components/overlays';
import { whenIdle } from '@/features/shell/idle';

const load = () => import('./CommandPalette');
const Palette = lazy(() => load().then((m) => ({ default: m.CommandPalette })));

export function LazyCommandPalette(props: OverlayProps) {
  const [wanted, setWanted] = useState(false);
  useEffect(() => whenIdle(() => { void load(); }), []);
  useEffect(() => {
    // First opening: mount for good, so that later openings are immediate.
    // eslint-disable-next-line react-hooks/set-state-in-effect
    if (props.open) setWanted(true);
  }, [props.open]);
  return wanted || props.open ? <Suspense fallback={null}><Palette {...props} /></Suspense> : null;
}
