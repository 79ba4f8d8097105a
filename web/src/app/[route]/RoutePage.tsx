'use client';
import { isRouteKey } from '@/features/shell/routes';
import { routePages } from '../routePages';

export function RoutePage({ route }: { route: string }) {
  const Page = isRouteKey(route) ? routePages[route] : null;
  return Page ? <Page /> : null;
}
