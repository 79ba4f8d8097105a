'use client';
import { useSearchParams } from 'next/navigation';
import { Suspense, useEffect, useRef } from 'react';
import { withoutOneShotParams } from './kit';

type Handle = (params: URLSearchParams) => void;

function Inner({ handle }: { handle: Handle }) {
  const search = useSearchParams();
  const latest = useRef(handle);
  useEffect(() => { latest.current = handle; });
  const text = search.toString();

  useEffect(() => {
    const rest = withoutOneShotParams(text);
    if (rest === null) return;
    latest.current(new URLSearchParams(text));
    const { pathname, hash } = window.location;
    window.history.replaceState(window.history.state, '', pathname + rest + hash);
  }, [text]);
  return null;
}

/** Hands the one-shot parameters (new, add, date, setup, edit, import) to a page once, then removes them from the address. */
export function QueryParamHandler({ handle }: { handle: Handle }) {
  return <Suspense fallback={null}><Inner handle={handle} /></Suspense>;
}
