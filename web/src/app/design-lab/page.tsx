import { PageHeader } from '@/components/ui/forms';

export default function DesignLab() {
  return <PageHeader title="Design Lab" />;
}
