// The fixed icon of each route, shared by the navigation and the command palette.
import {
  Activity, CalendarClock, CreditCard, FlaskConical, Gauge, Landmark, LayoutDashboard, Repeat, ScanText, Scale, Settings, Target, TrendingUp,
  type LucideIcon,
} from 'lucide-react';
import type { RouteKey } from './routes';

export const routeIcons: Record<RouteKey, LucideIcon> = {
  dashboard: LayoutDashboard, future: TrendingUp, scenarios: FlaskConical, payments: CalendarClock, subscriptions: Repeat,
  goals: Target, budgets: Gauge, cards: CreditCard, scanner: ScanText, offers: Scale, banks: Landmark, activity: Activity, settings: Settings,
};
