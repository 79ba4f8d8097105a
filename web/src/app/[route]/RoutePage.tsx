'use client';
import { isRouteKey } from '@/features/shell/routes';
import { RouteContent } from '../routePages';

export function RoutePage({ route }: { route: string }) {
  return isRouteKey(route) ? <RouteContent route={route} /> : null;
}
