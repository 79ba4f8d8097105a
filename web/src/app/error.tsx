'use client';
import { RouteError } from '@/features/theme/RouteError';

export default function ErrorView({ reset }: { error: Error; reset: () => void }) {
  return <RouteError reset={reset} />;
}
