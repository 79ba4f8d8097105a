import { DashboardFrame } from './DashboardFrame';

export default function Home() {
  return <DashboardFrame />;
}
