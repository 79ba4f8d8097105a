import { routeOrder } from '@/features/shell/routes';
import { RoutePage } from './RoutePage';

export const dynamicParams = false;

export function generateStaticParams() {
  return routeOrder.map((route) => ({ route }));
}

export default async function Page({ params }: { params: Promise<{ route: string }> }) {
  const { route } = await params;
  return <RoutePage route={route} />;
}
